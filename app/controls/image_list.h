// An image list: equal-sized frames cut from strips, each with its own mask.
#pragma once
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <vector>

class QPainter;

namespace plovex {

// The colour that marks transparent pixels in every strip and face picture.
inline constexpr QRgb kTransparentColour = 0xFF00FF;

class TImageList {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { width_ = width; }
    void SetHeight(int height) { height_ = height; }
    int Count() const { return static_cast<int>(frames_.size()); }
    bool IsEmpty() const { return frames_.empty(); }
    void Clear() { frames_.clear(); }

    // Cuts the strip into frames of Width() (the remainder is dropped) and
    // makes the pixels of maskColour transparent.
    void AddMasked(const QImage& strip, QRgb maskColour);
    // Adds one frame as it is (its alpha is its mask).
    void Add(const QImage& frame);
    const QPixmap& Frame(int index) const { return frames_[index]; }
    // Draws frame `index` at (x, y); an index outside the list draws nothing.
    void Draw(QPainter& painter, int x, int y, int index) const;

private:
    int width_ = 16;
    int height_ = 16;
    std::vector<QPixmap> frames_;
};

// A copy of the image with every pixel of `colour` made fully transparent.
QImage MaskedImage(const QImage& image, QRgb colour);

}  // namespace plovex
