#pragma once
// OpenCV views of 24-bit RGB pictures, for the processing code in this folder only.
#include <QImage>
#include <opencv2/core.hpp>

namespace CvImage {

// The picture as 24-bit RGB; no copy when it already is.
inline QImage Rgb(const QImage &picture)
{
    return picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
}

// A matrix over the picture's own pixels (channel order R, G, B); the picture must outlive it.
inline cv::Mat Wrap(QImage &picture)
{
    return cv::Mat(picture.height(), picture.width(), CV_8UC3, picture.bits(), size_t(picture.bytesPerLine()));
}

inline const cv::Mat Wrap(const QImage &picture)
{
    return cv::Mat(picture.height(), picture.width(), CV_8UC3, const_cast<uchar *>(picture.constBits()),
                   size_t(picture.bytesPerLine()));
}

// A new picture holding a copy of an 8-bit three-channel matrix.
inline QImage ToImage(const cv::Mat &mat)
{
    QImage out(mat.cols, mat.rows, QImage::Format_RGB888);
    cv::Mat target = Wrap(out);
    mat.copyTo(target);
    return out;
}

// A new picture of the same size, for writing a result into.
inline QImage Blank(const QImage &like)
{
    return QImage(like.size(), QImage::Format_RGB888);
}

} // namespace CvImage
