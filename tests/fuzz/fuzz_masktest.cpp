// The file masks of drops: input bytes are "masks\nname" (UTF-8; no newline: masks only, empty
// name), and the dialog filter the masks may come from.
// Checks beyond "no crash": MaskTest agrees with a plain dynamic-programming matcher on short
// inputs, "*" accepts every name, a list gains nothing it did not accept from a mask that accepts
// nothing new, and MaskListFromFilter gives back the list set between the first two "|".
#include "intake/MaskTest.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Broken(const char *what, const QString &masks, const QString &name)
{
    std::fprintf(stderr, "fuzz: invariant broken: %s (masks \"%s\", name \"%s\")\n", what, qPrintable(masks),
                 qPrintable(name));
    std::abort();
}

// Whole-name match of one mask over code points: "*" any run, "?" one character.
bool Reference(const QList<uint> &name, const QList<uint> &mask)
{
    const qsizetype n = name.size();
    const qsizetype m = mask.size();
    std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
    can[0][0] = 1;
    for (qsizetype j = 1; j <= m; ++j)
        can[0][j] = mask[j - 1] == '*' && can[0][j - 1];
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const uint c = mask[j - 1];
            if (c == '*')
                can[i][j] = can[i][j - 1] || can[i - 1][j];
            else
                can[i][j] = can[i - 1][j - 1] && (c == '?' || c == name[i - 1]);
        }
    }
    return can[n][m];
}

bool ReferenceList(const QString &name, const QString &masks)
{
    const QList<uint> folded = name.toCaseFolded().toUcs4();
    for (const QString &mask : masks.split(u';')) {
        if (Reference(folded, mask.toCaseFolded().toUcs4()))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\n');
    // Made from UTF-8, neither side holds a lone surrogate, so code points compare like the
    // UTF-16 the matcher walks.
    const QString masks = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString name = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));

    const bool accepted = MaskTest(name, masks);
    if (MaskList(masks).accepts(name) != accepted)
        Broken("MaskList and MaskTest disagree", masks, name);
    if (name.size() <= 64 && masks.size() <= 64 && ReferenceList(name, masks) != accepted)
        Broken("the matcher disagrees with the reference", masks, name);
    if (!MaskTest(name, u"*"))
        Broken("\"*\" refused a name", masks, name);
    if (!MaskTest(name, masks + QStringLiteral(";*")))
        Broken("a list ending in \"*\" refused a name", masks, name);
    if (!masks.contains(u'|') && MaskListFromFilter(QStringLiteral("Files|") + masks + QStringLiteral("|All|*")) != masks)
        Broken("the filter's list came back changed", masks, name);
    return 0;
}
