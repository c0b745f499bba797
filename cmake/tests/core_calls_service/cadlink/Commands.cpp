// DrawFrame sends one fixed segment, (0, 0) to (1, 1), to DrawCadLine and returns its result.
int DrawCadLine(double X1, double Y1, double X2, double Y2);

int DrawFrame()
{
    return DrawCadLine(0, 0, 1, 1);
}
