// The rig of the contract suite and of the end-to-end tests on the in-process fake.
#pragma once

#include "testdata/fakecad/CadContractSuite.h"
#include "testdata/fakecad/CadLinkSetup.h"
#include "testdata/fakecad/FakeCad.h"

// Hands the suite's scripted input to the installed fake and reads the fake's state back for its
// checks. Start or StartBatch has to come first, because fake_ is null until then and the other
// members use it without a test. The rig does not own the fake and frees nothing.
class FakeCadRig : public CadRig {
public:
    void Start(int32_t cadType) override { fake_ = &FakeCad::InstallConnected(cadType); }
    void StartBatch() override
    {
        fake_ = &FakeCad::Install(cadNone);
        CadLinkSetup().platform.BatchMode = true;
    }
    void ScriptPoint(double X, double Y, double Z) override { fake_->ScriptPoint(X, Y, Z); }
    void ScriptPointFailure(int result) override { fake_->ScriptCancel(FakeCad::Input::Point, result); }
    void ScriptRect(double X1, double Y1, double X2, double Y2) override { fake_->ScriptRect(X1, Y1, X2, Y2); }
    void ScriptShape(const std::vector<CadShapePoint>& points) override { fake_->ScriptShape(points); }
    // Picks the element added last and returns its id for the test to compare. In an empty drawing
    // the id is empty, and the pick is still scripted with it.
    QString ScriptPick(double X, double Y) override
    {
        const QString id = fake_->Elements.empty() ? QString() : fake_->Elements.back().Id;
        fake_->ScriptElementPick(id, X, Y);
        return id;
    }
    void AddLine(const QString& layer, double X1, double Y1, double X2, double Y2, bool selected) override
    {
        // X and Y change places on the way in, and Lines swaps them back: a line from (10, 20) to
        // (30, 40) is handed over as 20, 10 and 40, 30, with both heights 0.
        fake_->AddLine(layer, Y1, X1, 0, Y2, X2, 0, selected);
    }
    QString AddRaster(const QString& path, double x, double y, double dimx, double dimy, int width,
                      int height) override
    {
        FakeCad::Raster r;
        r.FilePath = path;
        // Unlike lines and texts, raster coordinates go in without a swap. Rotation and Afinity
        // keep the defaults of Raster.
        r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Width = width, r.Height = height;
        return fake_->AddRaster(r);
    }
    void SetPointResponder(std::function<std::optional<CadShapePoint>(const QString& prompt)> responder) override
    {
        fake_->PointResponder = std::move(responder);
    }
    void AddText(const QString& layer, double X, double Y, const QString& text, bool selected) override
    {
        fake_->AddText(layer, Y, X, 0, text, selected);
    }
    std::vector<std::array<double, 4>> Lines() const override
    {
        std::vector<std::array<double, 4>> lines;
        // Reads y before x to return to the suite's order: an element with x1 20 and y1 10 comes
        // back as 10, 20. Texts and Blocks do the same.
        for (const FakeCad::Element& e : fake_->Elements)
            if (e.Kind == FakeCad::ElementKind::Line)
                lines.push_back({e.y1, e.x1, e.y2, e.x2});
        return lines;
    }
    // The view centre is passed on unswapped, unlike the element coordinates.
    CadShapePoint ViewCentre() const override { return {fake_->ViewX, fake_->ViewY}; }
    int LinkOpenings() const override { return fake_->Connects; }
    int LinkClosings() const override { return fake_->Disconnects; }
    int WindowsShown() const override { return fake_->WindowsShown; }
    std::vector<DrawnText> Texts() const override
    {
        std::vector<DrawnText> texts;
        for (const FakeCad::Element& e : fake_->Elements)
            if (e.Kind == FakeCad::ElementKind::Text)
                texts.push_back({e.y1, e.x1, e.Text, e.TextHeight, e.Justification, e.Angle});
        return texts;
    }
    std::vector<DrawnBlock> Blocks() const override
    {
        std::vector<DrawnBlock> blocks;
        for (const FakeCad::Element& e : fake_->Elements)
            if (e.Kind == FakeCad::ElementKind::Block)
                blocks.push_back({e.y1, e.x1, e.Text, e.Scale, e.BlockFile});
        return blocks;
    }
    void Undo() override { fake_->Undo(); }
    QString PromptArea() const override { return fake_->PromptArea; }
    FakeCad& fake() { return *fake_; }

private:
    FakeCad* fake_ = nullptr;
};
