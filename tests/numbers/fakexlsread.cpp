// Stands in for xlsread in the tests of the contained .xls reading: the file it is given holds, after
// the 8 bytes of a compound file's signature, the name of a way to misbehave.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        return 2;
    char buffer[64] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const std::string how = n > 8 ? std::string(buffer + 8, n - 8) : std::string();
    auto out = [](const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); };
    if (how == "good") {
        out("S\t3\nR\t2\t13800000001\nR\t3\t13800000002\nE\n");
    } else if (how == "crash") {
        out("S\t3\nR\t2\t13800000001\n");
        std::fflush(stdout);
        std::raise(SIGSEGV);
    } else if (how == "hang") {
        out("S\t3\nR\t2\t13800000001\n");
        std::fflush(stdout);
        for (;;)
            pause();
    } else if (how == "hog") {
        // Takes address space until it is refused, then fails as a program out of memory does.
        for (size_t total = 0; total < (size_t(64) << 30); total += size_t(256) << 20) {
            volatile char* p = static_cast<char*>(std::malloc(size_t(256) << 20));
            if (!p)
                std::abort();
            p[0] = 1;
        }
        out("S\t1\nE\n");
    } else if (how == "garbage") {
        out("S\t3\nhello\n");
    } else if (how == "cut") {
        out("S\t3\nR\t2\t13800000001\n");
    } else if (how == "disorder") {
        out("S\t3\nR\t2\t13800000001\nR\t3\t13800000002\nR\t2\t13800000001\nE\n");
    } else if (how == "beyond") {
        out("S\t2\nR\t2\t13800000001\nR\t3\t13800000002\nE\n");
    } else if (how == "columns") {
        // More cells than any import asks for (the SMS list reads 16 columns).
        std::string row = "S\t3\nR\t2\t13800000001";
        for (int c = 0; c < 20; ++c)
            row += "\tx";
        out(row + "\nE\n");
    } else if (how == "longline") {
        out("S\t3\nR\t2\t" + std::string(size_t(3) << 20, '1'));
    } else if (how == "unterminated") {
        out("S\t3\nR\t2\t13800000001");
    } else if (how == "badexit") {
        out("S\t3\nR\t2\t13800000001\nE\n");
        return 3;
    } else if (how == "chatter") {
        out("S\t3\nR\t2\t13800000001\nE\nR\t3\t13800000002\n");
    } else {
        out("F\tunknown behaviour\n");
        return 1;
    }
    return 0;
}
