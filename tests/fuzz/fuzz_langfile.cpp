// A language file of any bytes: parsed the way every window is translated, and made the current
// language file, which rewrites a file with bare lines. The rewrite must be complete (a second
// one finds nothing to do), must read back as a language file, and must never replace a file
// whose text could not be decoded exactly.
#include "FuzzSupport.h"
#include "lang/LangChanger.h"
#include "lang/LangFile.h"

namespace {

const QStringList Sections = {QStringLiteral("LngCaptions"), QStringLiteral("LngControls"),
                              QStringLiteral("Messages"), QStringLiteral("Translations")};

void Walk(const LangFile::Document &document)
{
    for (const QString &section : Sections) {
        for (const QString &key : document.KeysWithoutComments(section)) {
            if (!document.Value(section, key))
                fuzz::Broken("a listed key has no value");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Walk(LangFile::Parse(bytes));

    if (const auto rewritten = LangFile::NormaliseBareLines(bytes)) {
        if (LangFile::NormaliseBareLines(*rewritten))
            fuzz::Broken("the rewritten file still has bare lines");
        Walk(LangFile::Parse(*rewritten));
    }

    // The same through a file, as SetLangFile and the message lookup see it.
    const QString file = fuzz::Scratch() + QStringLiteral("/fuzz.lng");
    fuzz::WriteFile(file, data, size);
    TLangChanger changer;
    changer.SetLangFile(file);
    QFile reread(file);
    if (!reread.open(QIODevice::ReadOnly))
        fuzz::Broken("the language file is gone after SetLangFile");
    const QByteArray after = reread.readAll();
    if (after != bytes && !LangFile::NormaliseBareLines(bytes))
        fuzz::Broken("a file without bare lines was rewritten");
    if (LangFile::NormaliseBareLines(after))
        fuzz::Broken("bare lines left after SetLangFile");
    changer.TranslateMessage(QStringLiteral("Screenshot is saved in"));
    return 0;
}
