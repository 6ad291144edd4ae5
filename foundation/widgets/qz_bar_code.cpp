/*
 * Encodes the code with libzint whenever the symbology or the code changes, keeps either the
 * resulting bitmap or the encoder's error text, and paints the bitmap stretched over the whole
 * widget on white.
 */
#include "foundation/widgets/qz_bar_code.h"

#include <QPainter>
#include <memory>
#include <zint.h>

TQzBarCode::TQzBarCode(QWidget* AParent) : QWidget(AParent), FSymbology(BARCODE_CODE128) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TQzBarCode::SetSymbology(int AValue) {
    FSymbology = AValue;
    Encode();
}

void TQzBarCode::SetCode(const QString& AValue) {
    FCode = AValue;
    Encode();
}

void TQzBarCode::Encode() {
    // Both are reset first, so an empty or failing code leaves no earlier symbol behind.
    FSymbol = QImage();
    FErrorText.clear();
    if (!FCode.isEmpty()) {
        const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
        if (!symbol)
            throw std::bad_alloc();
        symbol->symbology = FSymbology;
        symbol->input_mode = UNICODE_MODE;
        const QByteArray data = FCode.toUtf8();
        const int result = ZBarcode_Encode_and_Buffer(
            symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()), 0);
        // Warnings below ZINT_ERROR still give a bitmap.
        if (result >= ZINT_ERROR)
            FErrorText = QString::fromLatin1(symbol->errtxt);
        else
            // Rows of packed RGB, three bytes a pixel.
            FSymbol = QImage(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height,
                             3 * symbol->bitmap_width, QImage::Format_RGB888)
                          .copy();
    }
    update();
}

void TQzBarCode::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Stretched to rect() without keeping the aspect ratio.
    if (!FSymbol.isNull())
        painter.drawImage(rect(), FSymbol);
}
