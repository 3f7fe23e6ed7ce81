// The lower library; with KM_UPWARD it uses what only the higher one defines.
int HighValue();

int LowValue()
{
#ifdef KM_UPWARD
    return HighValue() - 1;
#else
    return 1;
#endif
}
