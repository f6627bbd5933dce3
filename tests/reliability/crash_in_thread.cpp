// Faults in a thread of its own, as a race in a worker would: the test prefix must report the
// fault and end the program at once (cmake/wine-run.sh.in), never wait in a crash dialog.
#include <thread>

int main()
{
    std::thread([] { *reinterpret_cast<volatile int*>(0x1234) = 1; }).join();
    return 0;
}
