#pragma once
#include <QImage>

// The energy of the line-alternating pattern: where three lines in a row zigzag (up then down,
// or down then up), the product of the two steps, averaged over the picture. A plain horizontal
// edge steps once and adds nothing; the comb teeth of two fields woven together zigzag all
// along a moving edge.
double combing(const QImage &image);
