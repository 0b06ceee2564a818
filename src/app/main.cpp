// kova: the terminal session.
int main() { return 0; }
