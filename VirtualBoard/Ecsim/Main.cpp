// STUB: replaced by the ecsim program.
int main() {
  return 0;
}
