#pragma once

// The block scan the harvest uses. Best picks the widest the processor has;
// the others let the tests run every scan on the same cases.
enum class HarvestScan
{
    Best,
    Sse2,
    Scalar,
};

void SetHarvestScan(HarvestScan scan);
