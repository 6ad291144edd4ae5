#pragma once

#include "platform/component.h"
#include "platform/event.h"

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <vector>

// The record buttons of a navigator, in their order.
enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh
};

class TQzDBNavigator;

// One button of a navigator: a component the navigator owns, at its place among them.
class TQzNavButton : public QToolButton, public TComponent {
public:
    TQzNavButton(TQzDBNavigator* ANavigator, TNavigateBtn AIndex);
    TNavigateBtn Index() const { return FIndex; }

private:
    TNavigateBtn FIndex;
};

// A row of record buttons (first, prior, next, last, insert, delete, edit, post, cancel, refresh) with
// glyphs from an image list, hints and captions. The glyphs of button i are image FirstImageIndex + i.
class TQzDBNavigator : public QWidget, public TComponent {
public:
    explicit TQzDBNavigator(QWidget* AParent = nullptr, TComponent* AOwner = nullptr);
    static constexpr int ButtonCount = 10;

    TQzNavButton* Button(TNavigateBtn Index) const { return FButtons.at(size_t(Index)); }
    const std::vector<TQzNavButton*>& Buttons() const { return FButtons; }

    // Not owned.
    QList<QPixmap>* Images() const { return FImages; }
    void SetImages(QList<QPixmap>* Value);
    int FirstImageIndex() const { return FFirstImageIndex; }
    // Rebuilds the glyphs.
    void SetFirstImageIndex(int Value);
    // One hint per button, in button order.
    QStringList Hints() const { return FHints; }
    void SetHints(const QStringList& Value);
    QString Caption;
    TNotifyEvent OnResize;
    TEvent<void(TNavigateBtn Button)> OnClick;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void RebuildGlyphs();

    std::vector<TQzNavButton*> FButtons;
    QList<QPixmap>* FImages = nullptr;
    int FFirstImageIndex = 0;
    QStringList FHints;
};
