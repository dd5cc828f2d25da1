"""`python -m quorin`, the same as the quorin command."""

from quorin.command import main

raise SystemExit(main())
