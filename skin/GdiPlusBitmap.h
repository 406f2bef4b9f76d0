#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>

// Holder of one decoded image. Either empty (no image) or full; owners hand holders to their
// buttons, which delete them through the virtual destructor.
class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    // A full holder over an image made in memory (kept as ARGB32_Premultiplied); a null image
    // gives an empty holder.
    explicit CGdiPlusBitmap(const QImage& image);
    virtual ~CGdiPlusBitmap();

    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    // The decoded image; null while the holder is empty.
    const QImage* Image() const { return m_image.get(); }
    bool IsEmpty() const { return !m_image; }

    // Deletes the image; the holder is empty afterwards. Virtual so that a derived holder also
    // releases what the image was decoded from.
    virtual void Clear();

protected:
    std::unique_ptr<QImage> m_image;
};

// An image decoded from the embedded PNG resource ":/png/<id>.png", alpha kept. The raw bytes
// it was decoded from stay with the holder for the image's lifetime.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    CGdiPlusBitmapResource() = default;
    ~CGdiPlusBitmapResource() override;

    // Clears the holder, then loads and decodes PNG resource <id>. True when the holder is full
    // afterwards; every failure leaves it empty and returns false.
    bool Load(int id);

    // Clears the holder, then makes it a full holder over the same image and bytes as `other`
    // (shared, not copied); an empty `other` leaves it empty. False when it stays empty.
    bool ShareFrom(const CGdiPlusBitmapResource& other);

    // Deletes the image first, then the raw bytes.
    void Clear() override;

    // The raw resource bytes; empty while the holder is empty.
    const QByteArray& Buffer() const { return m_buffer; }

private:
    QByteArray m_buffer;
};
