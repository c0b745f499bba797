// A stand-in outside raster editor for the tests: edits the BMP file named on its command line as the
// environment variable SHEETSMITH_TEST_EDITOR says, then writes "<file>.done".
//   invert   same size, every pixel inverted
//   enlarge  twice the size, all black
//   truncate the file cut to half its size
//   rgb      a 24-bit reply: the left half exact white, the right half light grey
//   none     the file stays as it is
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string file = argv[1];
    const char* env = std::getenv("SHEETSMITH_TEST_EDITOR");
    const std::string mode = env ? env : "none";
    FIBITMAP* dib = FreeImage_Load(FIF_BMP, file.c_str(), 0);
    if (!dib)
        return 3;
    const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
    FIBITMAP* out = nullptr;
    if (mode == "invert") {
        FreeImage_Invert(dib);
        out = FreeImage_Clone(dib);
    } else if (mode == "enlarge") {
        out = FreeImage_Allocate(int(w * 2), int(h * 2), 24);
        RGBQUAD black{0, 0, 0, 0};
        FreeImage_FillBackground(out, &black, 0);
    } else if (mode == "rgb") {
        out = FreeImage_Allocate(int(w), int(h), 24);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const BYTE v = x < w / 2 ? 255 : 200;
                RGBQUAD c{v, v, v, 0};
                FreeImage_SetPixelColor(out, x, y, &c);
            }
    }
    FreeImage_Unload(dib);
    if (out) {
        FreeImage_Save(FIF_BMP, out, file.c_str(), 0);
        FreeImage_Unload(out);
    }
    if (mode == "truncate") {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fclose(f);
        if (truncate(file.c_str(), size / 2) != 0)
            return 4;
    }
    std::FILE* done = std::fopen((file + ".done").c_str(), "wb");
    if (done)
        std::fclose(done);
    return 0;
}
