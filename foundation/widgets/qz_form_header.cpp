/*
 * Paints a sunken title bar: a left-to-right gradient, then an image from a shared list or a small
 * circle, then the title. Colours are kept as BGR integers and become QColor only when painted.
 * Every setter repaints; the title and image-index setters fire their events only on a real
 * change.
 */
#include "foundation/widgets/qz_form_header.h"

#include "platform/safe_call.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPainter>

TQZFormHeader::TQZFormHeader(QWidget* AParent, TComponent* AOwner) : QFrame(AParent), TComponent(AOwner) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFixedHeight(30);
    FTitleFont = QFont(QStringLiteral("MS Sans Serif"));
    FTitleFont.setBold(true);
    FTitleFont.setPointSize(14);
}

QColor TQZFormHeader::FromBGR(uint32_t Color) {
    // The low byte is red and the third byte blue, so 0x0000FF gives QColor(255, 0, 0).
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

void TQZFormHeader::SetStartColor(uint32_t Value) {
    if (Value != FStartColor) {
        FStartColor = Value;
        update();
    }
}

void TQZFormHeader::SetEndColor(uint32_t Value) {
    if (Value != FEndColor) {
        FEndColor = Value;
        update();
    }
}

void TQZFormHeader::SetTitle(const QString& Value) {
    if (Value == FTitle)
        return;
    FTitle = Value;
    update();
    OnTitleChange(this);
}

void TQZFormHeader::SetTitleFont(const QFont& Value, const QColor& Color) {
    FTitleFont = Value;
    FTitleColor = Color;
    update();
}

void TQZFormHeader::SetImageList(QList<QPixmap>* Value) {
    FImageList = Value;
    update();
}

void TQZFormHeader::SetImageIndex(int Value) {
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    update();
    OnImageIndexChange(this);
}

void TQZFormHeader::SetMenuItem(QAction* Value) {
    FMenuItem = Value;
    if (!Value)
        return;
    bool ok = false;
    // An action without a numeric ImageIndex property leaves ok false, which sets the image index
    // to -1.
    const int index = Value->property("ImageIndex").toInt(&ok);
    SetImageIndex(ok ? index : -1);
    SetTitle(QString(Value->text()).remove(QLatin1Char('&')));
}

void TQZFormHeader::SetElipsCiz(bool Value) {
    FElipsCiz = Value;
    update();
}

void TQZFormHeader::AssignComponent(const TQZFormHeader& AHeader, bool ImageAktar) {
    // Fields are written directly instead of through the setters, so no change event fires; the
    // title and its font are not copied.
    FTitleColor = AHeader.FTitleColor;
    FStartColor = AHeader.FStartColor;
    FEndColor = AHeader.FEndColor;
    if (ImageAktar) {
        FImageList = AHeader.FImageList;
        FImageIndex = AHeader.FImageIndex;
    }
    update();
}

void TQZFormHeader::Loaded() {
    static const char* const Property = "QZFormHeaderAyarla";
    const auto announce = [this](QObject* target) {
        if (!target || target->metaObject()->indexOfProperty(Property) < 0)
            return false;
        target->setProperty(Property, QVariant::fromValue<QObject*>(this));
        return true;
    };
    try {
        // The first main window declaring the property takes the header and ends the search; the
        // owner is tried only when none does.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow*>(w) && announce(w))
                return;
        announce(dynamic_cast<QObject*>(Owner()));
    } catch (...) {
    }
}

int TQZFormHeader::EffectiveImageIndex() const {
    // While an action is bound, its property wins over FImageIndex; once the action is destroyed
    // the QPointer reads null and FImageIndex applies again.
    if (FMenuItem) {
        bool ok = false;
        const int index = FMenuItem->property("ImageIndex").toInt(&ok);
        return ok ? index : -1;
    }
    return FImageIndex;
}

bool TQZFormHeader::DrawsImage() const {
    const int index = EffectiveImageIndex();
    return FImageList && index >= 0 && index < FImageList->size();
}

int TQZFormHeader::TitleX() const {
    if (DrawsImage())
        return FImageList->first().width() + 8;
    return FElipsCiz ? 40 : 10;
}

void TQZFormHeader::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter painter(this);
    // The gradient in 255 bands from the start colour (left) to the end colour (right).
    const QRect area = contentsRect().adjusted(1, 1, 2, -2);
    const QColor from = FromBGR(FStartColor), to = FromBGR(FEndColor);
    for (int i = 0; i < 255; ++i) {
        // Band edges come from scaling i, so together the bands cover the area exactly: a
        // 510-pixel width gives band i the pixels 2i and 2i+1.
        const int left = area.left() + area.width() * i / 255;
        const int right = area.left() + area.width() * (i + 1) / 255;
        // Dividing by 254 makes band 0 the start colour and band 254 the end colour; from red 0 to
        // 254, band 127 gets red 127.
        const auto mix = [i](int a, int b) { return a + (b - a) * i / 254; };
        painter.fillRect(
            QRect(left, area.top(), right - left, area.height()),
            QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue())));
    }
    if (DrawsImage()) {
        const QPixmap& image = (*FImageList)[EffectiveImageIndex()];
        painter.drawPixmap(5, height() / 2 - image.height() / 2, image);
    } else if (FElipsCiz) {
        painter.setBrush(FromBGR(FEndColor));
        painter.drawEllipse(15, (height() - 20) / 2, 20, 20);
    }
    painter.setFont(FTitleFont);
    painter.setPen(FTitleColor);
    const QFontMetrics fm(FTitleFont);
    // The baseline centres the text line: height 30, font height 22 and ascent 18 put it at 4 + 18
    // = 22.
    painter.drawText(TitleX(), (height() - fm.height()) / 2 + fm.ascent(), FTitle);
}

void TQZFormHeader::mouseDoubleClickEvent(QMouseEvent* e) {
    QFrame::mouseDoubleClickEvent(e);
    SafeCall([this] { OnDblClick(this); });
}
