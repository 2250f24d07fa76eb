#include "intake/MaskTest.h"

#include <QList>

namespace {

// Index after the character at i: a surrogate pair is one character.
qsizetype nextChar(QStringView s, qsizetype i)
{
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? i + 2 : i + 1;
}

// Both sides already case-folded. Greedy with one remembered "*": on a mismatch the last "*"
// takes one more character, which keeps the work at most length(name) x length(mask).
bool matches(QStringView name, QStringView mask)
{
    constexpr qsizetype none = -1;
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starAt = none;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starAt = m++;
            starName = n;
        } else if (m < mask.size() && mask[m] == u'?') {
            n = nextChar(name, n);
            m = nextChar(mask, m);
        } else if (m < mask.size() && mask[m] == name[n]) {
            ++n;
            ++m;
        } else if (starAt != none) {
            starName = nextChar(name, starName);
            n = starName;
            m = starAt + 1;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

MaskList::MaskList(QStringView masks)
{
    for (QStringView piece : masks.split(u';')) {
        Mask mask{piece.toString().toCaseFolded(), {}, {}};
        const qsizetype firstStar = mask.pattern.indexOf(u'*');
        if (firstStar >= 0) {
            const QString head = mask.pattern.left(firstStar);
            const QString tail = mask.pattern.mid(mask.pattern.lastIndexOf(u'*') + 1);
            if (!head.contains(u'?'))
                mask.head = head;
            if (!tail.contains(u'?'))
                mask.tail = tail;
        }
        masks_.push_back(std::move(mask));
    }
}

bool MaskList::accepts(QStringView name) const
{
    return acceptsFolded(name.toString().toCaseFolded());
}

bool MaskList::acceptsFolded(QStringView foldedName) const
{
    for (const Mask &mask : masks_) {
        // Empty head or tail are tested by size alone: a null name "starts with" no empty string.
        if ((!mask.head.isEmpty() && !foldedName.startsWith(mask.head))
            || (!mask.tail.isEmpty() && !foldedName.endsWith(mask.tail))
            || foldedName.size() < mask.head.size() + mask.tail.size())
            continue;
        if (matches(foldedName, mask.pattern))
            return true;
    }
    return false;
}

bool MaskTest(QStringView name, QStringView masks)
{
    return MaskList(masks).accepts(name);
}

QString MaskListFromFilter(const QString &filter)
{
    const qsizetype first = filter.indexOf(u'|');
    if (first < 0)
        return {};
    const qsizetype second = filter.indexOf(u'|', first + 1);
    if (second < 0)
        return {};
    return filter.mid(first + 1, second - first - 1);
}
