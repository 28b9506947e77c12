// Entry point: wires the shell together and hands control to it.
int main() { return 0; }
