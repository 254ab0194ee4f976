/*
 * Makes the test's temporary directory the current one for the object's life, seeding it first
 * only for Seed::Full; write and read move whole files under it by name as raw bytes.
 */
#include "support/ProgramDir.h"

#include <fstream>
#include <iterator>

#include "kits/ProgramSeed.h"

namespace valdorin::testing {

ProgramDir::ProgramDir(Seed seed) {
    if (seed == Seed::Full)
        kits::SeedProgramDirectory(path());
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path());
}

// The directory itself goes with its TempDir, once the current directory is back.
ProgramDir::~ProgramDir() {
    std::error_code ec;
    // The error_code form keeps a failed restore from throwing out of the destructor.
    std::filesystem::current_path(previous_, ec);
}

void ProgramDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path() / name, std::ios::binary);
    out << bytes;
}

std::string ProgramDir::read(const std::string& name) const {
    std::ifstream in(path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace valdorin::testing
