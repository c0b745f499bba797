/*
 * Walks the crosses row by row, asks the port for each one and learns the raster's real column
 * vector from the clicks. The first click fixes a provisional origin; later clicks in the same row
 * refine the vector, from which the next cross is predicted. Without detection the counts end the
 * walk; with it, each row runs right and then left, and the rows run up and then down, until the
 * predicted crosses leave the raster. The setup must outlive the run, which holds it by reference.
 */
#include "cadexchange/GridWalk.h"

#include <algorithm>
#include <cmath>

double RoundToStep(double value, double step)
{
    // With step 100, 149 gives 100, 150 gives 200 and -150 gives -100. The step must not be zero.
    return step * std::floor((value + step / 2) / step);
}

TGridWalkSetup GridWalkStart(double stepX, double stepY, int rowCount, int colCount, bool calcorgin, double originNorth,
                             double originEast, bool haveRaster, double rasterExtentEast)
{
    TGridWalkSetup s;
    s.stepX = stepX;
    s.stepY = stepY;
    s.rows = rowCount - 1;
    s.cols = colCount - 1;
    s.calcorgin = calcorgin;
    s.xa = originEast;
    s.ya = originNorth;
    // An extent of 900 over 9 columns starts the vector at 100. The detection fields keep their
    // defaults here and are for the caller to set.
    s.StX = haveRaster && colCount > 0 ? rasterExtentEast / colCount : stepX;
    return s;
}

int GridWalkBound(const TGridWalkSetup& s)
{
    const double span = (s.boxMaxE - s.boxMinE) + (s.boxMaxN - s.boxMinN);
    const double step = std::min(std::abs(s.stepX), std::abs(s.stepY));
    if (!(step > 0) || !std::isfinite(span))
        return 1;
    // A box of 800 by 500 with steps of 100 gives 13 + 1 = 14. The cap is applied before the
    // conversion, so a tiny step cannot overflow the int.
    return int(std::min(10000.0, std::ceil(span / step))) + 1;
}

QString GridCrossPrompt(const QString& clickText, const QString& columnWord, const QString& rowWord, int col, int row)
{
    return QStringLiteral("%1 %2 %3, %4 %5").arg(clickText, columnWord).arg(col + 1).arg(rowWord).arg(row + 1);
}

namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

class Walk {
public:
    Walk(const TGridWalkSetup& s, TGridWalkPort& port)
        : s_(s), port_(port), detect_(s.autoDetect), bound_(GridWalkBound(s)), xa_(s.xa), ya_(s.ya), StX_(s.StX)
    {
    }

    TGridWalkResult Run()
    {
        int row = 0;
        for (;;) {
            if (port_.Broken()) {
                result_.broken = true;
                break;
            }
            const int offered = Row(row);
            if (result_.broken)
                break;
            // A row with no cross offered lies off the raster: going up, the walk turns to row -1;
            // going down, it ends once the prediction passes the box's lower or left edge or the
            // bound is reached.
            if (detect_ && offered == 0) {
                if (row < 0) {
                    if (PntZn_ > s_.boxMinN && PntZe_ > s_.boxMinE && row > -bound_)
                        --row;
                    else
                        break;
                } else {
                    row = -1;
                }
                continue;
            }
            row = row < 0 ? row - 1 : row + 1;
            if (!detect_ && (row >= s_.rows + 1 || row < 0))
                break;
            if (detect_) {
                if (row > bound_)
                    row = -1;
                else if (row < -bound_)
                    break;
            }
        }
        return result_;
    }

private:
    // The crosses of one row; answers how many were offered.
    int Row(int row)
    {
        int col = 0;
        int offered = 0;
        for (;;) {
            if (port_.Broken()) {
                result_.broken = true;
                break;
            }
            const bool predicted = StN_ > -1;
            if (predicted) {
                // The row vector is the column vector turned by 90 degrees and scaled by k. With
                // StX_ 99, StY_ 1 and k 1, cross (2, 1) lies at x0_ + 197, y0_ + 101.
                const double k = s_.stepY / s_.stepX;
                PntZe_ = x0_ + col * StX_ - row * StY_ * k;
                PntZn_ = y0_ + row * StX_ * k + col * StY_;
            }
            if (detect_ && initialized_ >= 2 && Outside()) {
                if (col < 0) {
                    if (PntZe_ > s_.boxMinE && col > -bound_) {
                        --col;
                        continue;
                    }
                    break;
                }
                if (PntZe_ < s_.boxMaxE && col < bound_)
                    ++col;
                else
                    col = -1;
                continue;
            }
            if (predicted)
                port_.Centre(PntZe_, PntZn_);
            ++offered;
            ++result_.prompts;
            double e = 0, n = 0;
            // A point equal to the last accepted one is ignored, so one click cannot count for two
            // crosses.
            if (port_.Ask(col, row, xa_ + col * s_.stepX, ya_ + row * s_.stepY, e, n) && !(initialized_ > 0 && e == LastE_ && n == LastN_))
                Accept(col, row, e, n);
            col = col < 0 ? col - 1 : col + 1;
            if (!detect_ && col >= s_.cols + 1)
                break;
            if (detect_) {
                if (col > bound_)
                    col = -1;
                else if (col < -bound_)
                    break;
            }
        }
        return offered;
    }

    bool Outside()
    {
        int xr = 0, yr = 0;
        if (!port_.ToPixels(PntZe_, PntZn_, xr, yr)) {
            detect_ = false;
            return false;
        }
        return xr < -20 || xr > s_.imageWidth + 20 || yr < -20 || yr > s_.imageHeight + 20;
    }

    void Accept(int col, int row, double e, double n)
    {
        const double k = s_.stepY / s_.stepX;
        if (initialized_ == 0) {
            x0_ = e - col * s_.stepX;
            y0_ = n - row * s_.stepY;
            if (s_.calcorgin) {
                xa_ = RoundToStep(x0_, s_.stepX);
                ya_ = RoundToStep(y0_, s_.stepY);
            }
            StN_ = 0;
            initialized_ = 1;
        } else if (row == LastRow_ && col != -1) {
            // The step is the summed distance over the summed column count: clicks at 0, 101 and
            // 199 in columns 0 to 2 give 199 / 2 = 99.5, and a skipped column counts as two steps.
            // Column -1 follows the jump back from the right end, so it only becomes the base for
            // column -2.
            StXSum_ += Sign(col) * (e - LastE_);
            StYSum_ += Sign(col) * (n - LastN_);
            StN_ += Sign(col) * (col - LastCol_);
            // Clicks that measured no step leave the estimate as it was.
            if (StN_ != 0) {
                StX_ = StXSum_ / StN_;
                StY_ = StYSum_ / StN_;
            }
            x0_ = e - col * StX_ + row * StY_ * k;
            y0_ = n - row * StX_ * k - col * StY_;
            if (initialized_ == 1) {
                if (s_.calcorgin) {
                    xa_ = RoundToStep(x0_, s_.stepX);
                    ya_ = RoundToStep(y0_, s_.stepY);
                }
                initialized_ = 2;
            }
        }
        // Only now may the last click be replaced, as the sums above measure from it.
        LastE_ = e, LastN_ = n, LastRow_ = row, LastCol_ = col;
        port_.Draw(e, n, xa_ + col * s_.stepX, ya_ + row * s_.stepY);
        ++result_.lines;
    }

    const TGridWalkSetup& s_;
    TGridWalkPort& port_;
    TGridWalkResult result_;
    bool detect_;
    int bound_;
    double xa_, ya_, StX_, StY_ = 0;
    double x0_ = 0, y0_ = 0, StXSum_ = 0, StYSum_ = 0;
    // -1 until the first click; from 0 on, positions can be predicted.
    int StN_ = -1;
    int initialized_ = 0;
    double LastE_ = 0, LastN_ = 0;
    int LastRow_ = 0, LastCol_ = 0;
    double PntZe_ = 0, PntZn_ = 0;
};

} // namespace

TGridWalkResult RunGridWalk(const TGridWalkSetup& setup, TGridWalkPort& port)
{
    return Walk(setup, port).Run();
}
