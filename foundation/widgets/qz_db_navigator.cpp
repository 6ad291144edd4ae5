/*
 * Builds a row of ButtonCount tool buttons, one per TNavigateBtn value in enum order, and sends
 * each click to the navigator's OnClick with that button's value. Images and FirstImageIndex
 * together choose every icon through RebuildGlyphs, so either setter redraws all glyphs.
 */
#include "foundation/widgets/qz_db_navigator.h"

#include "platform/safe_call.h"

#include <QHBoxLayout>
#include <QIcon>

TQzNavButton::TQzNavButton(TQzDBNavigator* ANavigator, TNavigateBtn AIndex)
    : QToolButton(ANavigator), TComponent(ANavigator), FIndex(AIndex) {
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this,
            [this, ANavigator] { SafeCall([&] { ANavigator->OnClick(FIndex); }); });
}

TQzDBNavigator::TQzDBNavigator(QWidget* AParent, TComponent* AOwner) : QWidget(AParent), TComponent(AOwner) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        // Button i is created with TNavigateBtn(i), which is what lets Button() index FButtons
        // directly by the enum value.
        auto* button = new TQzNavButton(this, TNavigateBtn(i));
        layout->addWidget(button);
        FButtons.push_back(button);
    }
}

void TQzDBNavigator::SetImages(QList<QPixmap>* Value) {
    FImages = Value;
    RebuildGlyphs();
}

void TQzDBNavigator::SetFirstImageIndex(int Value) {
    FFirstImageIndex = Value;
    RebuildGlyphs();
}

void TQzDBNavigator::SetHints(const QStringList& Value) {
    FHints = Value;
    for (int i = 0; i < ButtonCount; ++i)
        FButtons[size_t(i)]->setToolTip(FHints.value(i));
}

void TQzDBNavigator::RebuildGlyphs() {
    for (int i = 0; i < ButtonCount; ++i) {
        const int index = FFirstImageIndex + i;
        // Example: FirstImageIndex 2 with five images gives buttons 0 to 2 images 2 to 4 and the
        // rest no icon; a null list clears every icon.
        const bool has = FImages && index >= 0 && index < FImages->size();
        FButtons[size_t(i)]->setIcon(has ? QIcon(FImages->at(index)) : QIcon());
    }
}

void TQzDBNavigator::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    SafeCall([this] { OnResize(this); });
}
