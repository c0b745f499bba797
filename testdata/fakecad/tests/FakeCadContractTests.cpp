// The contract suite on the in-process fake.
#include "testdata/fakecad/FakeCad.h"
#include "testdata/fakecad/CadContractSuite.h"

namespace {

class FakeCadRig : public CadRig {
public:
    void Start(int32_t cadType) override { fake_ = &FakeCad::InstallConnected(cadType); }
    void StartBatch() override
    {
        fake_ = &FakeCad::Install(cadNone);
        CadLink().BatchMode = true;
    }
    void ScriptPoint(double X, double Y, double Z) override { fake_->ScriptPoint(X, Y, Z); }
    void ScriptPointFailure(int result) override { fake_->ScriptCancel(FakeCad::Input::Point, result); }
    void ScriptRect(double X1, double Y1, double X2, double Y2) override { fake_->ScriptRect(X1, Y1, X2, Y2); }
    void ScriptShape(const std::vector<CadShapePoint>& points) override { fake_->ScriptShape(points); }
    void AddLine(const QString& layer, double X1, double Y1, double X2, double Y2, bool selected) override
    {
        fake_->AddLine(layer, Y1, X1, 0, Y2, X2, 0, selected);
    }
    QString AddRaster(const QString& path, double x, double y, double dimx, double dimy, int width,
                      int height) override
    {
        FakeCad::Raster r;
        r.FilePath = path;
        r.x = x, r.y = y, r.dimx = dimx, r.dimy = dimy, r.Width = width, r.Height = height;
        return fake_->AddRaster(r);
    }
    int LinkOpenings() const override { return fake_->Connects; }
    int LinkClosings() const override { return fake_->Disconnects; }
    int WindowsShown() const override { return fake_->WindowsShown; }

private:
    FakeCad* fake_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Fake, CadContract,
                         ::testing::Values(CadRigFactory{"FakeCad", [] { return std::make_unique<FakeCadRig>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
