#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QFont>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <cstdint>

class QAction;

// The gradient title bar of data windows: title, optional image (or a small circle) and colours
// stored as the platform's BGR colour values.
class TQZFormHeader : public QFrame, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)

public:
    explicit TQZFormHeader(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    QString About() const { return QStringLiteral("s1.02"); }

    uint32_t StartColor() const { return FStartColor; }
    void SetStartColor(uint32_t Value);
    uint32_t EndColor() const { return FEndColor; }
    void SetEndColor(uint32_t Value);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    const QFont& TitleFont() const { return FTitleFont; }
    QColor TitleColor() const { return FTitleColor; }
    void SetTitleFont(const QFont& Value, const QColor& Color);
    // Not owned; images of one size.
    QList<QPixmap>* ImageList() const { return FImageList; }
    void SetImageList(QList<QPixmap>* Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // Title and image index (the action's "ImageIndex" property) come from the menu item.
    QAction* MenuItem() const { return FMenuItem; }
    void SetMenuItem(QAction* Value);
    bool ElipsCiz() const { return FElipsCiz; }
    void SetElipsCiz(bool Value);
    TNotifyEvent OnTitleChange;
    TNotifyEvent OnImageIndexChange;
    TNotifyEvent OnDblClick;

    // Copies colours (and with ImageAktar the images) of another header, without notifications.
    void AssignComponent(const TQZFormHeader& AHeader, bool ImageAktar);
    // After loading: announces itself to the main window, or else to its owner, through their
    // "QZFormHeaderAyarla" property.
    void Loaded();

    // Where painting puts things: the image index drawn (-1: none) and the title's left edge.
    int EffectiveImageIndex() const;
    bool DrawsImage() const;
    int TitleX() const;

    static QColor FromBGR(uint32_t Color);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    uint32_t FStartColor = 13538147;
    uint32_t FEndColor = 16773093;
    QString FTitle;
    QFont FTitleFont;
    QColor FTitleColor = Qt::white;
    QList<QPixmap>* FImageList = nullptr;
    int FImageIndex = -1;
    QPointer<QAction> FMenuItem;
    bool FElipsCiz = false;
};
