// Runs and ends; the build stamps a distribution code into its file.
int main() {
  return 0;
}
