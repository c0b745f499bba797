// Answers 1 for any endpoints; the coordinates are unnamed and ignored.
int DrawCadLine(double, double, double, double)
{
    return 1;
}
