// The module player's page (player.html): the library's C interface, exported as it is; the page's
// script renders, feeds its AudioWorklet and shows the position itself. Only a program's entry here.
int main() { return 0; }
