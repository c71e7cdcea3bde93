// A program that is only ever read, for its version record (versioned_program.rc).
int main() {
  return 0;
}
