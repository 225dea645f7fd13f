/*
 * Words write failures and keeps the first PLY complaint: once the string has text, later messages
 * leave it as it is.
 */
#include "meshio/ply_fault.h"

std::string cannotWrite(const char *path, const std::string &reason) {
    return std::string("cannot write ") + path + ": " + reason;
}

void keepFirstPlyError(p_ply ply, const char *message) {
    void *data = nullptr;
    long unused = 0;
    ply_get_ply_user_data(ply, &data, &unused);
    auto *error = static_cast<std::string *>(data);
    if (error != nullptr && error->empty()) *error = message;
}
