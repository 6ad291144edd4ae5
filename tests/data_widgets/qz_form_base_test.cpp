/*
 * Tests the form base. A counting subclass records calls of the state and prefix hooks, showing
 * that creation sets the state to -1 once through its writer. Setting the same state again does
 * not call the hook, while setting the same prefix does. The sort combo is found inside the
 * FR_FilterSort1 frame before the form itself, and the afgtSigdirBaslikGizle display type makes a
 * shown form frameless.
 */
#include "data/widgets/forms/qz_form_base.h"
#include "foundation/widgets/frame.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "foundation/widgets/qz_owned.h"

#include <QComboBox>
#include <gtest/gtest.h>

namespace {

// Counts hook calls so the tests can see when each writer fires.
class TF_CounterF : public TQzFormBaseF {
public:
    int StateChanges = 0;
    int PrefixChanges = 0;

protected:
    void DurumKoduChange() override { ++StateChanges; }
    void PrefixChange() override { ++PrefixChanges; }
};

TEST(QzFormBase, CreationSetsTheStateThroughItsWriter) {
    std::unique_ptr<TF_CounterF> form(QzCreateForm<TF_CounterF>());
    EXPECT_EQ(form->FormDurumKodu(), -1);
    EXPECT_EQ(form->StateChanges, 1);
    EXPECT_FALSE(form->QzFormLoaded);
    EXPECT_FALSE(form->NesneOzellestirmeYuklendi);
    form->show(); // creation runs once
    EXPECT_EQ(form->StateChanges, 1);

    form->SetFormDurumKodu(-1);
    EXPECT_EQ(form->StateChanges, 1);
    form->SetFormDurumKodu(2);
    EXPECT_EQ(form->StateChanges, 2);
    form->SetFormPrefix("A");
    form->SetFormPrefix("A");
    // Unlike the state writer, the prefix writer calls its hook even when the value is unchanged.
    EXPECT_EQ(form->PrefixChanges, 2);
}

TEST(QzFormBase, SortComboComesFromTheSortFrameElseTheForm) {
    TQzFormBaseF form;
    EXPECT_EQ(form.GetComboSIRA(), nullptr);
    auto* own = new TQzOwned<QComboBox>(&form, &form);
    own->SetName("ComboSIRA1");
    EXPECT_EQ(form.GetComboSIRA(), own);
    auto* frame = new TFrame(&form, &form);
    frame->SetName("FR_FilterSort1");
    auto* framed = new TQzOwned<QComboBox>(frame, frame);
    framed->SetName("ComboSIRA1");
    // Once the frame holds a ComboSIRA1, it wins over the one owned directly by the form.
    EXPECT_EQ(form.GetComboSIRA(), framed);
}

TEST(QzFormBase, FittedFormsWithoutCaptionLoseTheirCaptionBar) {
    TQzGenelCmp genel;
    TQzFormBaseF plain, fitted;
    plain.QzGenelB = &genel;
    plain.show();
    EXPECT_FALSE(plain.windowFlags() & Qt::FramelessWindowHint);
    genel.FormGosterimTipi = TQzFormGosterimTipi::afgtSigdirBaslikGizle;
    fitted.QzGenelB = &genel;
    fitted.show();
    EXPECT_TRUE(fitted.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(fitted.FormDurumKodu(), -1);
}

} // namespace
