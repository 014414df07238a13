// Program entry. Wiring of the real platform and the news application lands
// here; until then the binary only starts and ends.
int main() { return 0; }
