#pragma once
// The key files the publishing tools are given (--key=FILE).

#include "common/signature.h"

#include <string>
#include <vector>

// Reads the public keys (PEM) at `paths`; appends one problem per file that cannot be read or is
// not a P-256 public key.
std::vector<p256_public_key> read_public_key_files(const std::vector<std::string>& paths,
                                                   std::vector<std::string>& problems);

// Reads a private key (PEM); false with `problem` set when it cannot be used.
bool read_private_key_file(const std::string& path, p256_private_key& key, std::string& problem);
