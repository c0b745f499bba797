// The contract suite on the in-process fake.
#include "testdata/fakecad/FakeCadRig.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Fake, CadContract,
                         ::testing::Values(CadRigFactory{"FakeCad", [] { return std::make_unique<FakeCadRig>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
