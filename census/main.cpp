// tallix ZZPJPIAA: the census of one installation.
#include "glw/message_box.h"
#include "tallix.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    glw::LazyMessageBoxes boxes(argc, argv);
    return glw::census::Main(std::vector<std::string>(argv + 1, argv + argc));
}
