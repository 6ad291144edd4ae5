/*
 * Paints the progress bar into an off-screen image on each paint. Picture fills the background,
 * DrawBorder draws up to two frames and returns the inner rectangle, DrawBar fills that rectangle
 * from FCurValue, and DrawText combines the text over the result. Most setters store the value and
 * call Changed, which schedules a later update; SetPosition repaints at once instead. FCurValue is
 * refreshed from Percent at the start of every Picture, so DrawBar reads the share computed for
 * that same paint.
 */
#include "ui/controls/qz_progress.h"

#include "platform/rounding.h"
#include "platform/safe_call.h"

#include <QPainter>

TQZProgress::TQZProgress(QWidget* AParent, TComponent* AOwner) : QWidget(AParent), TComponent(AOwner) {
    resize(100, 35);
}

void TQZProgress::Changed() {
    update();
}

void TQZProgress::SetBackColor(TColor Value) {
    FBackColor = Value;
    Changed();
}

void TQZProgress::SetForeColor(TColor Value) {
    FForeColor = Value;
    Changed();
}

void TQZProgress::SetBorderStyle(TProgressBorder Value) {
    if (Value != FBorderStyle) {
        FBorderStyle = Value;
        Changed();
    }
}

void TQZProgress::SetCtl3D(bool Value) {
    if (Value != FCtl3D) {
        FCtl3D = Value;
        Changed();
    }
}

// A value above Max leaves the position unchanged, yet a visible widget still repaints. repaint
// draws before returning, which PaintCount counts at once.
void TQZProgress::SetPosition(double Value) {
    if (Value == FPosition || Value < 0)
        return;
    if (Value <= FMax)
        FPosition = Value;
    if (isVisible())
        repaint();
}

void TQZProgress::SetMax(double Value) {
    if (Value != FMax) {
        FMax = Value;
        Changed();
    }
}

void TQZProgress::SetMin(double Value) {
    if (Value != FMin && Value >= 0) {
        FMin = Value;
        Changed();
    }
}

void TQZProgress::SetShowText(bool Value) {
    if (Value != FShowText) {
        FShowText = Value;
        Changed();
    }
}

void TQZProgress::SetOriention(TOreiention Value) {
    if (Value != FOriention) {
        FOriention = Value;
        FCurValue = 0;
        Changed();
    }
}

void TQZProgress::SetStatement(const QString& Value) {
    if (Value != FStatement) {
        FStatement = Value;
        Changed();
    }
}

void TQZProgress::SetShowPosition(bool Value) {
    FShowPosition = Value;
    Changed();
}

void TQZProgress::SetBackImage(const QImage& Value) {
    FBackImage = Value;
    Changed();
}

void TQZProgress::SetForeImage(const QImage& Value) {
    FForeImage = Value;
    Changed();
}

double TQZProgress::Percent() const {
    // Dividing by Max/100 gives hundredths: Position 30 of Max 60 is 30 / 0.6 = 50. Min plays no
    // part.
    return FMax > 0 ? FPosition / (FMax / 100) : 0;
}

int TQZProgress::GetPosition() const {
    return static_cast<int>(Round(Percent()));
}

// For example, Statement "Load", ShowPosition true, Position 30, Max 60 and Percent 50 give "Load
// (30/60) %50".
QString TQZProgress::FormatProgressText(const QString& Statement, bool ShowPosition, double Position,
                                        double Max, double Percent) {
    QString text = Statement;
    if (ShowPosition)
        text += QStringLiteral(" (%1/%2)").arg(Round(Position)).arg(Round(Max));
    return text + QStringLiteral(" %") + QString::number(Round(Percent));
}

QString TQZProgress::ProgressText() {
    QString text = FormatProgressText(FStatement, FShowPosition, FPosition, FMax, Percent());
    // The handler gets the text by reference and may rewrite it before it is returned and drawn.
    OnProgressChangeText(this, text);
    return text;
}

QImage TQZProgress::Picture() {
    QImage image(size(), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    // DrawBar reads this value, so it has to be set before the bar is drawn.
    FCurValue = Percent();
    const QRect r = DrawBorder(image);
    DrawBar(image, r);
    if (FShowText)
        DrawText(image);
    return image;
}

void TQZProgress::paintEvent(QPaintEvent*) {
    ++FPaintCount;
    QImage picture;
    SafeCall([&] { picture = Picture(); });
    QPainter(this).drawImage(0, 0, picture);
}

// Each frame draws its top and left edges in one colour, its bottom and right in another, and
// shrinks the drawing area by a pixel.
QRect TQZProgress::DrawBorder(QImage& Image) const {
    QRect r = Image.rect();
    QPainter p(&Image);
    auto frame = [&](const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    // bsNone draws no frame and returns the whole image rectangle. bsSingle with Ctl3D draws two
    // nested frames, so the bar area shrinks by two pixels on each side.
    if (FBorderStyle == TProgressBorder::bsSingle) {
        if (FCtl3D) {
            frame(palette().color(QPalette::Dark), palette().color(QPalette::Light));
            frame(Qt::black, palette().color(QPalette::Light));
        } else {
            frame(Qt::black, Qt::black);
        }
    }
    return r;
}

void TQZProgress::DrawBar(QImage& Image, const QRect& R) const {
    QPainter p(&Image);
    const bool pictures = !FBackImage.isNull() && !FForeImage.isNull();
    const int left = R.left();
    const int right = R.left() + R.width(); // exclusive, as the original's rectangles
    const int top = R.top();
    const int bottom = R.top() + R.height();
    if (FOriention == TOreiention::qzVertical) {
        // qzVertical fills from the left. With an inner width of 100 and FCurValue 25, fillEnd is
        // left + 25: the back colour covers fillEnd to the right edge, and the fore colour covers
        // left to fillEnd - 1.
        const double filled = R.width() / 100.0 * FCurValue;
        const int fillEnd = left + static_cast<int>(Round(filled));
        if (!pictures) {
            p.fillRect(QRect(QPoint(fillEnd, top), QPoint(right - 1, bottom - 1)), ColorOf(FBackColor));
            // At position zero the fore part is not drawn, leaving only the back colour.
            if (FPosition > 0)
                p.fillRect(QRect(QPoint(left, top), QPoint(fillEnd - 1, bottom - 1)), ColorOf(FForeColor));
        } else {
            p.drawImage(R, FBackImage);
            if (FPosition > 0) {
                // Only the left share of the fore picture is taken, stretched into the filled
                // part.
                const int part = static_cast<int>(Round(FForeImage.width() * filled / right));
                p.drawImage(QRect(QPoint(left, top), QPoint(fillEnd - 1, bottom - 1)), FForeImage,
                            QRect(0, 0, part, FForeImage.height()));
            }
        }
        return;
    }
    // qzHorizontal fills from the bottom up. With an inner height of 20 and FCurValue 50, filled
    // is 10 and fillTop is bottom - 10.
    const double filled = R.height() / 100.0 * FCurValue;
    const int fillTop = bottom - static_cast<int>(Round(filled));
    if (!pictures) {
        p.fillRect(R, ColorOf(FBackColor));
        if (FPosition > 0)
            p.fillRect(QRect(QPoint(left, fillTop), QPoint(right - 1, bottom - 1)), ColorOf(FForeColor));
        return;
    }
    if (FPosition <= 0) {
        p.drawImage(R, FBackImage);
        return;
    }
    // White is the transparent colour of both pictures here.
    auto withoutWhite = [](const QImage& image) {
        QImage masked = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < masked.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
            for (int x = 0; x < masked.width(); ++x)
                if ((line[x] & 0xFFFFFFu) == 0xFFFFFFu)
                    line[x] = 0;
        }
        return masked;
    };
    // The fore picture covers the whole bar. Then the top rows of the back picture are drawn over
    // the unfilled part above fillTop, with white left out of both.
    p.drawImage(R, withoutWhite(FForeImage));
    const int part = FForeImage.height() - static_cast<int>(Round(FForeImage.height() * filled / bottom));
    if (fillTop > top && part > 0)
        p.drawImage(QRect(QPoint(left, top), QPoint(right - 1, fillTop - 1)), withoutWhite(FBackImage),
                    QRect(0, 0, FBackImage.width(), part));
}

void TQZProgress::DrawText(QImage& Image) {
    const QString text = ProgressText();
    QImage ink(Image.size(), QImage::Format_RGB32);
    ink.fill(Qt::black);
    {
        QPainter p(&ink);
        p.setFont(font());
        p.setPen(Qt::white);
        // drawText takes a baseline point, so the ascent is added to centre the text vertically.
        const QSize extent = p.fontMetrics().size(Qt::TextSingleLine, text);
        p.drawText(QPoint(width() / 2 - extent.width() / 2,
                          height() / 2 - extent.height() / 2 + p.fontMetrics().ascent()),
                   text);
    }
    // Combined by XOR, colour bits only: the text shows inverted over either part of the bar.
    for (int y = 0; y < Image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(Image.scanLine(y));
        const auto* text = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        for (int x = 0; x < Image.width(); ++x)
            line[x] ^= text[x] & 0x00FFFFFFu;
    }
}
