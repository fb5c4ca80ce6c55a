/* Stand-in for the Manager installer on the demo site (Windows runs): it is
   started with the installer's switches and changes nothing. */
int main(void)
{
    return 0;
}
