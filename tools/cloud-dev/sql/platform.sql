-- What a fresh hosted project already has before server/setup.sql runs: the API
-- roles, an auth schema with its users, auth.uid(), the realtime publication and
-- the generous default grants on schema public (setup.sql narrows them).

do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'anon') then
        create role anon nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
    if not exists (select 1 from pg_roles where rolname = 'service_role') then
        create role service_role nologin noinherit bypassrls;
    end if;
    -- The stand-in's API connections log in as this role and switch to the
    -- token's role for each request.
    if not exists (select 1 from pg_roles where rolname = 'authenticator') then
        create role authenticator login noinherit;
    end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
    id                 uuid        primary key default gen_random_uuid(),
    email              text        not null unique,  -- stored lower-case
    encrypted_password text        not null,         -- scrypt, see lib/auth.js
    email_confirmed_at timestamptz,
    last_sign_in_at    timestamptz,
    raw_user_meta_data jsonb       not null default '{}',
    created_at         timestamptz not null default now(),
    updated_at         timestamptz not null default now()
);

create table if not exists auth.sessions (
    id         uuid        primary key default gen_random_uuid(),
    user_id    uuid        not null references auth.users (id) on delete cascade,
    created_at timestamptz not null default now()
);

-- Refresh tokens are kept only as hashes. A token is used once: refreshing
-- revokes it and issues a child in the same session.
create table if not exists auth.refresh_tokens (
    id         bigserial   primary key,
    token_hash text        not null unique,
    session_id uuid        not null references auth.sessions (id) on delete cascade,
    parent_id  bigint,
    revoked    boolean     not null default false,
    created_at timestamptz not null default now()
);

-- Password recovery by code: the code mailed by /recover, kept as a hash only,
-- good once and for an hour.
alter table auth.users add column if not exists recovery_token_hash text;
alter table auth.users add column if not exists recovery_sent_at timestamptz;

-- The mails the stand-in would have sent (it sends none), so that development
-- scripts can show the code: tools/cloud-dev/last-code EMAIL.
create table if not exists auth.outbox (
    id      bigserial   primary key,
    email   text        not null,
    kind    text        not null,   -- 'recovery'
    code    text        not null,
    sent_at timestamptz not null default now()
);

revoke all on all tables in schema auth from anon, authenticated;

-- The id of the user whose token the request carries (null for the anon key).
create or replace function auth.uid() returns uuid
language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.jwt.claim.sub', true), ''),
        nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'
    )::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.jwt.claim.role', true), ''),
        nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'
    )
$$;

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

do $$
begin
    if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
        create publication supabase_realtime;
    end if;
end
$$;
