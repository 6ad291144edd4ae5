/*
 * Builds the sort frame's grid: a bold, centred heading across both columns in row 0, then one row
 * per sort field with its combo in column 0 and its reverse box in column 1. Column 0 takes the
 * spare width.
 */
#include "data/widgets/sort/fr_filtre_siralama.h"

#include "foundation/widgets/qz_lang_combo_box.h"
#include "foundation/widgets/qz_owned.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

TFR_FiltreSiralama::TFR_FiltreSiralama(TComponent* AOwner, QWidget* AParent) : TFrame(AOwner, AParent) {
    auto* layout = new QGridLayout(this);
    auto* label = new TQzOwned<QLabel>(this, QStringLiteral("Sıralanacak Alanlar"), this);
    label->SetName(QStringLiteral("Label16"));
    label->setAlignment(Qt::AlignCenter);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label, 0, 0, 1, 2);
    Label16 = label;
    for (int i = 0; i < 5; ++i) {
        auto* combo = new TQzLangComboBox(this, this);
        // The names run 1 to 5, the same names FFormSiralamaSQLAktar looks up with FindComponent.
        combo->SetName(QStringLiteral("ComboSIRA%1").arg(i + 1));
        combo->setEditable(false);
        combo->setFont(bold);
        // Text is black for both the closed combo and its list.
        QPalette palette = combo->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        palette.setColor(QPalette::Text, Qt::black);
        combo->setPalette(palette);
        auto* check = new TQzOwned<QCheckBox>(this, QStringLiteral("Ters"), this);
        check->SetName(QStringLiteral("CheckTERS%1").arg(i + 1));
        layout->addWidget(combo, i + 1, 0);
        layout->addWidget(check, i + 1, 1);
        // The arrays hold the same widgets the layout shows, in row order.
        ComboSIRA[size_t(i)] = combo;
        CheckTERS[size_t(i)] = check;
    }
    layout->setColumnStretch(0, 1);
}
