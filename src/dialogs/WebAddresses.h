#pragma once
#include <QString>

// Where the information windows point. Placeholders in the example domains until the real
// addresses exist; the paths and queries built on them are fixed.
namespace WebAddresses {
inline const QString Maker = QStringLiteral("https://www.example.com");
inline const QString CodecSite = QStringLiteral("https://codecs.example.org");
inline const QString SupportMail = QStringLiteral("support@example.com");
} // namespace WebAddresses
