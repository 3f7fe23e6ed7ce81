// The higher library, which may use the lower one.
int LowValue();

int HighValue()
{
    return LowValue() + 1;
}
