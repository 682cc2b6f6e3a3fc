#pragma once

#include <cstdint>

// What a running measurement takes from one receiver position. The GNSS
// subsystem fills it from its receiver state.
struct GnssFix {
    double hrms = 0; // horizontal error estimate, metres
    double vrms = 0; // three-dimensional error estimate, metres
    double pdop = 0;
    double speed = 0; // metres per second
    double height = 0;
    int32_t satellitesUsed = 0;
    double course = 0; // over ground, degrees
    double gnssTime = 0; // time value of the position
    int32_t quality = 0; // 1 autonomous, 2 differential, 4 RTK fixed, 5 RTK float
};

// Running count, extremes and sums of one quantity.
struct GnssQuantity {
    int32_t count = 0;
    double minimum = 0;
    double maximum = 0;
    double sum = 0;
    double sumSquares = 0;

    void Add(double v);
    double GetAverage() const { return count ? sum / count : 0; }
};

// Statistics of the positions of one measurement, gathered position by
// position and cleared after the record of the measurement is calculated.
class GnssStat {
public:
    void NewPos(const GnssFix& fix);
    void Reset();

    double GetHrmsAvg() const { return hrms.GetAverage(); }
    double GetVrmsAvg() const { return vrms.GetAverage(); }
    double GetSpeedAvg() const { return speed.GetAverage(); }
    double GetHeightAvg() const { return height.GetAverage(); }
    double GetPdopMax() const { return pdop.maximum; }
    double GetSatUsedMin() const { return satellitesUsed.minimum; }

    // Percentages of the fix qualities, truncated; 0 without positions.
    int GetAutRatio() const { return Ratio(autonomousCount); }
    int GetDiffRatio() const { return Ratio(differentialCount); }
    int GetRtkFloatRatio() const { return Ratio(rtkFloatCount); }
    int GetRtkFixRatio() const { return Ratio(rtkFixedCount); }

    GnssQuantity hrms;
    GnssQuantity vrms;
    GnssQuantity pdop;
    GnssQuantity speed;
    GnssQuantity height;
    GnssQuantity satellitesUsed;
    double course = 0;
    double gnssTime = 0;
    double surveyStartTime = 0; // 0: none
    int32_t autonomousCount = 0;
    int32_t differentialCount = 0;
    int32_t rtkFloatCount = 0;
    int32_t rtkFixedCount = 0;

private:
    int Ratio(int32_t n) const;
};
