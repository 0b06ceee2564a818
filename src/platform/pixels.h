// Pixel access on port images of every depth: reading and writing single pixels as RGB,
// filling regions and copying areas, whatever the image's format.
#pragma once

#include <QImage>
#include <QRegion>
#include <cstdint>

QRgb ReadPixel(const QImage& image, int x, int y);
void WritePixel(QImage& image, int x, int y, QRgb colour);
// The index of the standard 8-bit colour table nearest to a colour.
uint8_t NearestColorIndex(QRgb colour);
// Fills a region (image coordinates, cut to the image) with one colour.
void FillImageRegion(QImage& image, const QRegion& area, QRgb colour);
// Copies the pixels of srcRect in src to dst with their top-left at dstPoint, only
// where the destination lies in `clip`. src and dst may be the same image.
void CopyImageArea(QImage& dst, QPoint dstPoint, const QImage& src, const QRect& srcRect,
                   const QRegion& clip);
// The pixels whose alpha is at least half, placed at an offset.
QRegion AlphaRegion(const QImage& argb, QPoint offset);
// The same for the rows [firstRow, endRow) only, the caller knowing the others clear.
QRegion AlphaRegion(const QImage& argb, QPoint offset, int firstRow, int endRow);
// An RGB32 copy of any port image, and a port image of a given format from RGB32 pixels.
QImage ToRgb32(const QImage& image);
QImage FromRgb32(const QImage& rgb, QImage::Format format);
