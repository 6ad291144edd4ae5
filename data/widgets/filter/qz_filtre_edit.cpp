/*
 * Builds filter fragments and criteria from a text edit. The text goes into the designer's
 * template in F_SQLCode when both are non-blank. Otherwise the text is treated as a separated list
 * of values. Value errors are reported on this edit through Reporting. The edit can mirror its
 * text into a linked SyncEdit.
 */
#include "data/widgets/filter/qz_filtre_edit.h"

#include "data/widgets/filter/filter_code.h"

#include <QKeyEvent>
#include <QToolButton>

TQzFiltreEdit::TQzFiltreEdit(QWidget* AParent, TComponent* AOwner) : TQzBtnEdit(AParent, AOwner) {
    // The inherited button starts hidden.
    Button()->hide();
    Button()->setCursor(Qt::PointingHandCursor);
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

QString TQzFiltreEdit::GetTanim() const {
    return QStringLiteral("Filtre metin kutusu");
}

void TQzFiltreEdit::TextChanged() {
    // Only a different text is passed on, so that two edits linked to each other stop.
    if (FSyncEdit && FSyncEdit->text() != text())
        FSyncEdit->setText(text());
}

void TQzFiltreEdit::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    // For an integer field, each printable non-digit key, the minus sign included, is taken and
    // dropped. Keys without printable text, such as arrows and Backspace, still reach the base
    // edit.
    if (F_FieldType == TQzFFieldType::ftInteger && !typed.isEmpty() && typed.at(0).isPrint() &&
        !(typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9'))) {
        e->accept();
        return;
    }
    TQzBtnEdit::keyPressEvent(e);
}

QString TQzFiltreEdit::GetFilterCode(const QString& AFieldName, const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return {};
    const QString field = FieldFor(AFieldName);
    // Reporting needs the widget to focus and show the message on, which is why const is cast
    // away.
    return Reporting(const_cast<TQzFiltreEdit*>(this), [&] {
        if (HasTemplate())
            return FilterSQLTemplateCode(F_SQLCode, F_Collate, text());
        return FilterValueListCode(field, text().trimmed(), F_Ayirac, F_FilterType, F_FieldType, F_UpperType);
    });
}

std::unique_ptr<TQzFilterServiceCriteria> TQzFiltreEdit::GetFilterCodeEx(const QString& AFieldName,
                                                                         const QString& AFiltreGrubu) const {
    if (!InGroup(AFiltreGrubu))
        return nullptr;
    const QString field = FieldFor(AFieldName);
    if (HasTemplate()) {
        QStringList lines;
        // The lambda returns an empty string only to fit Reporting's builder. A value error aborts
        // the run before any criteria is made.
        Reporting(const_cast<TQzFiltreEdit*>(this), [&] {
            lines = FilterSQLTemplateLines(F_SQLCode, text());
            return QString();
        });
        auto criteria = std::make_unique<TQzFilterServiceCriteria>();
        criteria->FieldName = field;
        criteria->CompOperator = TQzFilterServiceCompOperator::afcoSQLCode;
        criteria->Values = lines;
        return criteria;
    }
    return FilterCriteria(field, text(), F_Ayirac, F_FilterType);
}
