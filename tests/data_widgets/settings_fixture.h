/*
 * Test support for the settings tests. TAnsweringPresenter is installed as the message presenter
 * for as long as it lives, so message boxes and input dialogs return at once with set answers
 * while their texts are recorded. TF_StokListeF is a form that carries filter editors of every
 * kind, one of them owned by a frame. SettingsTest points a TQzGenelCmp at a temporary program
 * folder and reads and writes ini files in its settings folder.
 */
#pragma once

#include "data/widgets/filter/qz_filtre_calc_edit.h"
#include "data/widgets/filter/qz_filtre_combo_box.h"
#include "data/widgets/filter/qz_filtre_date_edit.h"
#include "data/widgets/filter/qz_filtre_edit.h"
#include "data/widgets/filter/qz_filtre_time_edit.h"
#include "data/widgets/forms/qz_form_base.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

// Answers the boxes at once: message boxes with Answer (their texts kept), the input dialog with Name (a
// null Name cancels it).
class TAnsweringPresenter : public IMessagePresenter {
public:
    // Registration lasts for the object's lifetime: the destructor clears the global presenter, so
    // only one instance should exist at a time.
    TAnsweringPresenter() { SetMessagePresenter(this); }
    ~TAnsweringPresenter() override { SetMessagePresenter(nullptr); }
    // A message box records its text and returns Answer. An input dialog records its label, is
    // rejected when Name is null, and otherwise gets Name as its text and is accepted, so an empty
    // but non-null Name still accepts. Any other dialog is rejected.
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog)) {
            Texts << box->text();
            return Answer;
        }
        if (auto* input = qobject_cast<QInputDialog*>(&Dialog)) {
            Prompts << input->labelText();
            if (Name.isNull())
                return QDialog::Rejected;
            input->setTextValue(Name);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
    int Answer = QMessageBox::Yes;
    QString Name;
    QStringList Texts, Prompts;
};

// A list form with one filter editor of each kind, one of them on a frame.
class TF_StokListeF : public TQzFormBaseF {
public:
    // Make passes the form as the first constructor argument and AOwner as the second. Only
    // EditFrame gets the frame FR_Ek as its AOwner; every other editor is owned by the form
    // itself.
    TF_StokListeF() {
        EditAd = Make<TQzFiltreEdit>(this, "EditAd");
        EditKod = Make<TQzFiltreEdit>(this, "EditKod");
        ComboTur = Make<TQzFiltreComboBox>(this, "ComboTur");
        // ComboTur is a fixed three-item list, while ComboSerbest stays editable with no items.
        ComboTur->setEditable(false);
        ComboTur->addItems({"Hepsi", "Mal", "Hizmet"});
        ComboSerbest = Make<TQzFiltreComboBox>(this, "ComboSerbest");
        CalcTutar = Make<TQzFiltreCalcEdit>(this, "CalcTutar");
        CalcAdet = Make<TQzFiltreCalcEdit>(this, "CalcAdet");
        DateBas = Make<TQzFiltreDateEdit>(this, "DateBas");
        DateBit = Make<TQzFiltreDateEdit>(this, "DateBit");
        TimeBas = Make<TQzFiltreTimeEdit>(this, "TimeBas");
        auto* frame = new TFrame(this, this);
        frame->SetName("FR_Ek");
        EditFrame = Make<TQzFiltreEdit>(frame, "EditFrame");
    }

    template <class C> C* Make(TComponent* AOwner, const QString& AName) {
        auto* control = new C(this, AOwner);
        control->SetName(AName);
        return control;
    }

    TQzFiltreEdit *EditAd, *EditKod, *EditFrame;
    TQzFiltreComboBox *ComboTur, *ComboSerbest;
    TQzFiltreCalcEdit *CalcTutar, *CalcAdet;
    TQzFiltreDateEdit *DateBas, *DateBit;
    TQzFiltreTimeEdit* TimeBas;
};

// The per-user settings folder of a throw-away program folder.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { genel.ProgramFolder = temp.Path(); }
    QString Ini(const QString& AName) { return genel.IniDizini() + AName; }
    // Returns a null QString when the file cannot be opened, so a missing ini reads as empty.
    QString IniText(const QString& AName) {
        QFile file(Ini(AName));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void WriteIni(const QString& AName, const QString& AText) {
        QFile file(Ini(AName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText.toUtf8());
    }

    // Members are destroyed in reverse order, so genel goes before the temporary folder is
    // removed.
    TempFolder temp;
    TQzGenelCmp genel;
};
