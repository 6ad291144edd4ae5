/*
 * Gives a combo box a drop-down handler by installing an event filter on the window of its list
 * view. The filter object is a child of the combo box named HandlerName, so it is destroyed with
 * the combo and is found again by that name: a second SetComboDropDown replaces the handler and
 * adds no second filter. On each Show of the list's window the handler runs, and then the window
 * is widened to the view's minimum width when it is narrower.
 */
#include "foundation/widgets/combo_drop_down.h"

#include "platform/safe_call.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

namespace {

const char* const HandlerName = "QzComboDropDown";

// Hears the list's window open; a child of the combo box, found by its name.
class TDropDownFilter : public QObject {
public:
    TDropDownFilter(QComboBox* Combo, TComboDropDownHandler Handler)
        : QObject(Combo), FCombo(Combo), FHandler(std::move(Handler)) {
        setObjectName(QLatin1String(HandlerName));
        Combo->view()->window()->installEventFilter(this);
    }
    void SetHandler(TComboDropDownHandler Handler) { FHandler = std::move(Handler); }

protected:
    bool eventFilter(QObject* Watched, QEvent* e) override {
        if (e->type() == QEvent::Show && FHandler) {
            // The handler runs before the resize, so a minimum width it sets applies to this same
            // opening.
            SafeCall([&] { FHandler(FCombo); });
            auto* list = qobject_cast<QWidget*>(Watched);
            const int width = FCombo->view()->minimumWidth();
            if (list && width > list->width())
                list->resize(width, list->height());
        }
        // Returning false lets the Show event go on as usual.
        return false;
    }

private:
    QComboBox* FCombo;
    TComboDropDownHandler FHandler;
};

TDropDownFilter* FilterOf(const QComboBox* Combo) {
    return Combo ? Combo->findChild<TDropDownFilter*>(QLatin1String(HandlerName), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

} // namespace

void SetComboDropDown(QComboBox* Combo, TComboDropDownHandler Handler) {
    if (!Combo)
        return;
    if (TDropDownFilter* filter = FilterOf(Combo))
        filter->SetHandler(std::move(Handler));
    else
        new TDropDownFilter(Combo, std::move(Handler));
}

bool HasComboDropDown(const QComboBox* Combo) {
    return FilterOf(Combo) != nullptr;
}

int ComboDroppedWidth(const QComboBox* Combo) {
    return Combo ? Combo->view()->minimumWidth() : 0;
}

void SetComboDroppedWidth(QComboBox* Combo, int Width) {
    if (Combo)
        Combo->view()->setMinimumWidth(Width);
}
