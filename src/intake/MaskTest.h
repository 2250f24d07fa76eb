#pragma once
#include <QString>
#include <QStringView>
#include <vector>

// File masks as a ";"-separated list ("*.avi;*.mpg"): "*" stands for any run of characters (none
// included), "?" for exactly one character, letter case is ignored and a mask must match the
// whole name. The piece after the last ";" counts too, so an empty list holds one empty mask,
// which accepts only an empty name.
class MaskList {
public:
    explicit MaskList(QStringView masks);

    bool accepts(QStringView name) const;
    // For a name already passed through QString::toCaseFolded (saves folding it twice).
    bool acceptsFolded(QStringView foldedName) const;

private:
    struct Mask {
        QString pattern; // case-folded
        // With a "*" in the mask: the letters before the first and after the last "*" when no "?"
        // is among them. A name must start and end with them, which most names fail at once.
        QString head;
        QString tail;
    };
    std::vector<Mask> masks_;
};

// Whether any mask of the list accepts name. Total for any input: never throws, never loops.
bool MaskTest(QStringView name, QStringView masks);

// The pattern list of an open dialog's filter ("description|patterns|description|patterns..."):
// the text after its first "|" up to the next "|". Empty when the filter holds fewer than two "|".
QString MaskListFromFilter(const QString &filter);
