#include <cstdio>

int main() {
    std::puts("brummo");
    return 0;
}
