// The engine as a component, created by its class identifier as the discharge behaviour does.
#include <gtest/gtest.h>

#include "discharge/engine/discharge_proto.h"
#include "platform/com/com.h"
#include "tests/support/test_support.h"

using velmora::com::ComPtr;

TEST(FlowEstimator, CreatedByClassIdWithDefaultsAndGetterRules) {
    velmora::test::TestRoot root;
    ComPtr<IDischargeProto> engine;
    ASSERT_EQ(velmora::com::CreateInstance(CLSID_DischargeProto, &engine), S_OK);
    ComPtr<IDischargeProto> byProgId;
    ASSERT_EQ(velmora::com::CreateInstance(u"FlowEstimator.DischargeProto.1", &byProgId), S_OK);

    DischargeProcessingParamsType p{};
    ASSERT_EQ(engine->GetDischargeProcessingParams(&p), S_OK);
    EXPECT_EQ(p.m_bBegLeft, 1);
    EXPECT_EQ(p.m_sShorePingsAvg, 10);
    double speed = 0;
    EXPECT_EQ(engine->GetMeanWaterSpeed(&speed), S_OK);
    EXPECT_EQ(speed, -32768.0);
    int16_t first = 0, count = 5;
    EXPECT_EQ(engine->GetFirstValidBin(&first), S_OK);
    EXPECT_EQ(first, -1);
    double* values = reinterpret_cast<double*>(0x1);
    EXPECT_EQ(engine->GetQ(&count, &values), S_FALSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(engine->GetTopQ(nullptr), E_POINTER);
    EXPECT_EQ(engine->GetQ(nullptr, &values), E_POINTER);
    EXPECT_EQ(engine->ProcessEnsemble(SYSTEMTIME{}, 1, 1, 1.0, 0, 0, 1, 0.5, nullptr, nullptr, nullptr), E_POINTER);

    // Per-bin values come back as a task-allocated block.
    const double depths[] = {0.5, 1.0}, east[] = {0.0, 0.0}, north[] = {0.5, 0.5};
    SYSTEMTIME t{};
    t.wYear = 24;
    t.wHour = 1;
    ASSERT_EQ(engine->ProcessEnsemble(t, 1, 2, 3.0, 1.0, 0.0, 2.5, 0.5, const_cast<double*>(depths),
                                      const_cast<double*>(east), const_cast<double*>(north)),
              S_OK);
    t.wSecond = 1;
    ASSERT_EQ(engine->ProcessEnsemble(t, 2, 2, 3.0, 1.0, 0.0, 2.5, 0.5, const_cast<double*>(depths),
                                      const_cast<double*>(east), const_cast<double*>(north)),
              S_OK);
    ASSERT_EQ(engine->GetQ(&count, &values), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(values[0], 0.25);  // -(1.0 * 0.5) * 1 s * 0.5 m, negated for the left bank
    CoTaskMemFree(values);
    uint32_t bins = 0, good = 0;
    EXPECT_EQ(engine->GetTotalBinCounts(&bins, &good), S_OK);
    EXPECT_EQ(bins, 4u);
    EXPECT_EQ(good, 4u);
}
