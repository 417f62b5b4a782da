-- The operator database ParamConfig.db that lies beside the program.
-- The build makes the database from this file (tools makedb), then stores
-- every password named here hashed. The program creates no tables but the
-- three of the sign-in guard and Counters, which it adds to a database made
-- before they were.

-- One row per operator account. UserId is the zero-padded operator ID
-- ("001" is the protected administrator); RoleType 1 = administrator,
-- 2 = operator. PassWord holds a salted Argon2id hash of the password, about
-- 100 characters ("$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>"); a
-- row written by an earlier version may still hold an older hash
-- ("pbkdf2-sha256$<iterations>$<salt>$<hash>") or the password itself (at most
-- 8 characters) until its operator next signs in.
CREATE TABLE Operators (
    UserId   TEXT NOT NULL PRIMARY KEY,
    UserName TEXT NOT NULL,
    DepId    TEXT,
    DepName  TEXT,
    Mobile   TEXT,
    RoleType INTEGER NOT NULL DEFAULT 2,
    PassWord TEXT
);

-- The operation log; OperTime is local time "yyyy-mm-dd hh:mm:ss".
CREATE TABLE LogOper (
    UserId    TEXT,
    UserName  TEXT,
    OperTitle TEXT,
    OperType  TEXT,
    OperMem   TEXT,
    OperTime  TEXT
);

-- Wrong passwords given at sign-in (UTC seconds since 1970), counted to limit
-- guessing, and the IDs locked after too many of them.
CREATE TABLE LoginFailures (
    UserId   TEXT NOT NULL,
    FailedAt INTEGER NOT NULL
);
CREATE TABLE LoginLocks (
    UserId      TEXT NOT NULL PRIMARY KEY,
    LockedUntil INTEGER NOT NULL
);

-- The limits of the guard, one row for every account of the database, set by
-- an administrator in the operators window: MaxFailedLogins wrong passwords
-- within FailureWindowMinutes lock the ID for LockMinutes. A database without
-- the row gets it when the program connects, from Config.ini's [Security]
-- section (or 5, 15 and 15); from then on that file plays no part.
CREATE TABLE LoginPolicy (
    Id                   INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1),
    MaxFailedLogins      INTEGER NOT NULL,
    FailureWindowMinutes INTEGER NOT NULL,
    LockMinutes          INTEGER NOT NULL
);

-- Numbers the program keeps: HighestOperatorId, the highest operator ID ever
-- given, so that the ID of a deleted operator is never given again (the log
-- and the upload history name operators by ID).
CREATE TABLE Counters (
    Name  TEXT NOT NULL PRIMARY KEY,
    Value INTEGER NOT NULL
);

-- The administrator every delivered database holds, with the initial password
-- "472" that must be changed at the first sign-in (stored hashed by the build).
INSERT INTO Operators (UserId, UserName, DepId, DepName, Mobile, RoleType, PassWord)
VALUES ('001', 'Administrator', '', '', '', 1, '472');
