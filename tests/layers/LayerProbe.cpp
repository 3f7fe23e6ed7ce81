// The program of a link probe: it is only linked, never run.
int main()
{
    return 0;
}
