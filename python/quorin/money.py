"""Amounts of money as people read them."""


def amount(value: float) -> str:
    """Money with thousands separators, and cents only when there are some.
    Rounded to cents first, so that a payment a hair's breadth off a whole
    amount in doubles reads as that amount."""
    value = round(value, 2) + 0.0  # + 0.0 turns -0.0 into 0.0
    if value == int(value):
        return f"{value:,.0f}"
    return f"{value:,.2f}"


def money(value: float, currency: str) -> str:
    """An amount with its currency, when the election names one."""
    return f"{amount(value)} {currency}".strip()
